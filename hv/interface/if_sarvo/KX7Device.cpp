/*
 * Drives the Bluetooth link to a KX7 sensor as a state machine and turns its notifications into
 * finished shots. Repeated calls of Step work through adapter, scan, connection, subscription,
 * time and information request, while found devices, lost connections and received frames change
 * the state from callbacks in between. Shot parts gather in assembling_, are copied to published_
 * with the fifth part and leave through Step. The callbacks that need the device reach it through
 * a shared gate, which may outlive it.
 */
#include "hv/interface/if_sarvo/KX7Device.h"

#include "hv/interface/if_sarvo/SarvoLog.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <exception>
#include <vector>

// Frames are written to one characteristic and notifications are subscribed on the other, both
// under the same service.
const char* const kKX7Service = "30300001-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kKX7WriteCharacteristic = "30300002-7a41-92c3-5e08-d1b64f2a9c37";
const char* const kKX7NotifyCharacteristic = "30300003-7a41-92c3-5e08-d1b64f2a9c37";

// The result goes into a %s of the log, so a value outside the enum still has to yield a string
// and not a null pointer.
const char* KX7StateName(KX7State state)
{
    switch (state)
    {
    case KX7_INIT:
        return "Init";
    case KX7_SCANNING:
        return "Scanning";
    case KX7_HARDWARE_FOUND:
        return "Hardware Found";
    case KX7_CONNECTED:
        return "Connected";
    case KX7_SYNCING:
        return "Syncing";
    case KX7_WAIT_SYNC_ACK:
        return "Wait_SyncAck";
    case KX7_INFO:
        return "Info";
    case KX7_WAIT_INFO_ACK:
        return "Wait_InfoAck";
    case KX7_UP_AND_RUNNING:
        return "UpAndRunning";
    case KX7_RESET_REQUEST:
        return "ResetRequest";
    }
    return "Unknown";
}

namespace
{

std::string ByteText(const SimpleBLE::ByteArray& data)
{
    return std::string(data.begin(), data.end());
}

// The steady clock doesn't follow changes of the system time, so a clock correction during a
// connect or write can't distort the duration.
double Milliseconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// Reads the device pointer and raises the running count under one lock. The destructor therefore
// either finds the count raised and waits, or has already cleared the pointer and the callback is
// dropped. The callback itself runs with the mutex released.
template <typename Callback>
void CKX7Device::ThroughGate(const std::shared_ptr<CallbackGate>& gate, Callback&& callback)
{
    CKX7Device* device = nullptr;
    {
        std::lock_guard<std::mutex> lock(gate->mutex);
        device = gate->device;
        if (device == nullptr)
        {
            return;
        }
        ++gate->running;
    }
    // Lowers the count in a destructor, so that it also happens when the callback throws. A count
    // left above zero would block the device's destructor forever.
    struct Leave
    {
        CallbackGate& gate;
        ~Leave()
        {
            std::lock_guard<std::mutex> lock(gate.mutex);
            --gate.running;
            gate.idle.notify_all();
        }
    } leave{*gate};
    callback(*device);
}

// The gate is allocated apart from the device and shared with the registered callbacks, so its
// mutex and count still exist when a callback arrives after the device is gone.
CKX7Device::CKX7Device() : gate_(std::make_shared<CallbackGate>())
{
    gate_->device = this;
}

CKX7Device::~CKX7Device()
{
    // Keep later callbacks out, then wait for those that are still running.
    std::unique_lock<std::mutex> lock(gate_->mutex);
    gate_->device = nullptr;
    // The wait releases the gate's mutex while it sleeps, which finishing callbacks need to lower
    // the count. With none running it returns at once. The device must not be destroyed from
    // inside one of its own gated callbacks, since that callback would wait for itself.
    gate_->idle.wait(lock, [this] { return gate_->running == 0; });
}

// Overwrites whatever state is current. Clearing the retry time lets the next Step act on the new
// state at once, and the entry time restarts the timeout. deviceMutex_ isn't recursive, so this
// must not be called with it held.
void CKX7Device::SetState(KX7State state)
{
    std::lock_guard<std::mutex> lock(deviceMutex_);
    state_ = state;
    nextStepTime_ = 0.0;
    stateEntryTime_ = SarvoClock_Seconds();
    PrintMessage("State change: %s\n", KX7StateName(state));
}

// Compares and writes under the same lock as SetState, so a change from another thread falls
// wholly before or after it. If a Sync answer has already set Info, a call from Syncing to
// Wait_SyncAck finds no match, returns false and leaves Info in place.
bool CKX7Device::AdvanceState(KX7State from, KX7State to)
{
    std::lock_guard<std::mutex> lock(deviceMutex_);
    if (state_ != from)
    {
        return false;
    }
    state_ = to;
    nextStepTime_ = 0.0;
    stateEntryTime_ = SarvoClock_Seconds();
    PrintMessage("State change: %s\n", KX7StateName(to));
    return true;
}

// With the retry time at zero, the next Step opens the adapter and scans again. The zero in model_
// makes the next Info frame count as the first one, which sends the settings and enters the
// running state again.
void CKX7Device::Reset()
{
    PrintMessage("KX7 Reset\n");
    state_ = KX7_INIT;
    std::strcpy(serialNumber_, "Unknown");
    model_ = 0;
    nextStepTime_ = 0.0;
    std::lock_guard<std::mutex> lock(assemblyMutex_);
    // Shot ids are read from an unsigned 16-bit field, 0 to 65535, so -1 matches none of them and
    // the next part received starts a new shot.
    assembling_.shotId = -1;
    assembling_.lastPart = 0;
    shotReady_ = false;
}

// In the running state this polls for a shot on every call, without regard to the retry time. In
// the other states it runs at most one action per call. The argument is written only when the
// result is true.
bool CKX7Device::Step(KX7ShotData& shot)
{
    if (state_ == KX7_UP_AND_RUNNING)
    {
        if (!shotReady_)
        {
            return false;
        }
        // The notification thread may be copying a shot just now, and the caller isn't made to
        // wait for it. shotReady_ isn't cleared on this path, so the shot can still be taken
        // later.
        std::unique_lock<std::mutex> lock(shotMutex_, std::try_to_lock);
        if (!lock.owns_lock())
        {
            return false;  // taken at a later Update
        }
        // Cleared under the mutex that also covers publishing, so the flag of a shot published
        // right afterwards isn't wiped out by this handover.
        shotReady_ = false;
        shot = published_;
        return true;
    }

    const double now = SarvoClock_Seconds();
    if (now < nextStepTime_)
    {
        return false;
    }
    // Set before the action runs, because a state change inside the action clears it again and
    // lets the next Step go on at once. A failed action leaves it standing: a connect that fails
    // at 10.0 is tried again from 12.0.
    nextStepTime_ = now + kStepRetrySeconds;
    const double timeInState = now - stateEntryTime_;
    // Copied before the action, since the handler below needs the state in which the action began,
    // and the action or a callback may have changed state_ by then.
    const KX7State state = state_;
    try
    {
        StepState(now, timeInState);
    }
    catch (const std::exception& error)
    {
        // The access layer throws on platform failures and on a sensor without the expected service.
        PrintMessage("Bluetooth error in state %s: %s\n", KX7StateName(state), error.what());
        // A failure in Init is simply retried after the delay set above. Elsewhere SetState has
        // just cleared that delay, so it is set again; otherwise a lasting platform failure would
        // run through reset and retry without a pause.
        if (state != KX7_INIT)
        {
            SetState(KX7_RESET_REQUEST);
            nextStepTime_ = now + kStepRetrySeconds;
        }
    }
    return false;
}

// Runs the current state's action once. An action that reports failure leaves the state alone, and
// Step repeats it after the delay.
void CKX7Device::StepState(double now, double timeInState)
{
    (void)now;
    switch (state_.load())
    {
    case KX7_INIT:
        if (OpenAdapter())
        {
            SetState(KX7_SCANNING);
        }
        break;
    case KX7_SCANNING:
    case KX7_WAIT_SYNC_ACK:
    case KX7_WAIT_INFO_ACK:
        // These states are left early by a callback: a found sensor, a Sync frame or an Info
        // frame. The time is checked about every 2 seconds, so with frequent Steps a state entered
        // at 100.0 is still kept near 144.0 (44 seconds) and reset near 146.0 (46 seconds).
        if (timeInState > kStateTimeoutSeconds)
        {
            Reset();
        }
        break;
    case KX7_RESET_REQUEST:
        Reset();
        break;
    case KX7_HARDWARE_FOUND:
    {
        PrintMessage("Connecting... ");
        const auto start = std::chrono::steady_clock::now();
        // Working on a copy keeps peripheralMutex_ free while the connection is being made.
        SimpleBLE::Peripheral peripheral = CurrentPeripheral();
        if (peripheral.initialized() && peripheral.connect())
        {
            PrintMessage("Success in %.1fms\n", Milliseconds(start));
            SetState(KX7_CONNECTED);
        }
        else
        {
            PrintMessage("Failed.\n");
        }
        break;
    }
    case KX7_CONNECTED:
    {
        // The subscription has to come before the Sync frame, because the sensor's answer arrives
        // as a notification and would otherwise be missed.
        PrintMessage("Subscribing to notifications on [%s - %s] ... ", kKX7Service, kKX7NotifyCharacteristic);
        // The lambda stays with the library, so it owns a reference to the gate and not a bare
        // pointer to the device.
        std::shared_ptr<CallbackGate> gate = gate_;
        const bool subscribed = CurrentPeripheral().notify(
            kKX7Service, kKX7NotifyCharacteristic,
            [gate](SimpleBLE::ByteArray payload)
            { ThroughGate(gate, [&payload](CKX7Device& device) { device.OnFrameReceived(payload); }); });
        if (subscribed)
        {
            PrintMessage("Succeded\n");
            SetState(KX7_SYNCING);
        }
        else
        {
            PrintMessage("Failed\n");
        }
        break;
    }
    case KX7_SYNCING:
    {
        const std::time_t seconds = std::time(nullptr);
        std::tm local{};
        // Fills a local struct; the static buffer of localtime could be overwritten by another
        // thread.
        localtime_r(&seconds, &local);
        // The answer may arrive before the write returns; its state change must not be undone.
        if (SendFrame(BuildSyncFrame(local)))
        {
            AdvanceState(KX7_SYNCING, KX7_WAIT_SYNC_ACK);
        }
        break;
    }
    case KX7_INFO:
        // The Info answer can likewise overtake the return of the write and set UpAndRunning,
        // which AdvanceState then leaves untouched.
        if (SendFrame(BuildInfoFrame()))
        {
            AdvanceState(KX7_INFO, KX7_WAIT_INFO_ACK);
        }
        break;
    case KX7_UP_AND_RUNNING:
        break;
    }
}

// Uses the first adapter listed. With Bluetooth off or no adapter present it returns false, the
// state stays Init and Step tries again after the delay.
bool CKX7Device::OpenAdapter()
{
    if (!SimpleBLE::Adapter::bluetooth_enabled())
    {
        PrintMessage("Bluetooth seems disabled on this computer\n");
        return false;
    }
    std::vector<SimpleBLE::Adapter> adapters = SimpleBLE::Adapter::get_adapters();
    if (adapters.empty())
    {
        PrintMessage("Bluetooth is enabled, but there are no available adapters on this computer\n");
        return false;
    }
    PrintMessage("Found %d bluetooth adapters on this computer:\n", int(adapters.size()));
    for (size_t i = 0; i < adapters.size(); ++i)
    {
        PrintMessage(" %d: %s [%s]\n", int(i), adapters[i].identifier().c_str(), adapters[i].address().c_str());
    }
    adapter_ = adapters.front();

    std::shared_ptr<CallbackGate> gate = gate_;
    // Registered before scan_start, so that the handlers are in place when the first results come
    // in.
    adapter_.set_callback_on_scan_found(
        [gate](SimpleBLE::Peripheral peripheral)
        { ThroughGate(gate, [&peripheral](CKX7Device& device) { device.OnPeripheralFound(peripheral); }); });
    // These two lambdas capture nothing and don't touch the device, so they need no gate.
    adapter_.set_callback_on_scan_start([] { PrintMessage("Scan started.\n"); });
    adapter_.set_callback_on_scan_stop([] { PrintMessage("Scan stopped.\n"); });
    adapter_.scan_start();
    return true;
}

// Takes a peripheral whose name begins with KX7 and ends the scan. Exceptions are caught here
// because this runs as a library callback, outside the handler in Step.
void CKX7Device::OnPeripheralFound(SimpleBLE::Peripheral peripheral)
{
    try
    {
        const std::string name = peripheral.identifier();
        // The test is case-sensitive: KX7-12 passes, kx7 and KX don't. An empty name is simply
        // unequal, as comparing from position 0 is valid on an empty string.
        if (name.compare(0, 3, "KX7") != 0 || name.size() < 3)
        {
            PrintMessage("Non KX7 device found %s\n", name.c_str());
            return;
        }
        PrintMessage("Found KX7\n");
        {
            // The handle must be stored before the state changes, because Step connects to it as
            // soon as it sees the new state.
            std::lock_guard<std::mutex> lock(peripheralMutex_);
            peripheral_ = peripheral;
        }
        std::shared_ptr<CallbackGate> gate = gate_;
        // Registered before Step connects, so that a connection lost right after it was made is
        // reported too.
        peripheral.set_callback_on_disconnected(
            [gate] { ThroughGate(gate, [](CKX7Device& device) { device.OnDisconnected(); }); });
        adapter_.scan_stop();
        SetState(KX7_HARDWARE_FOUND);
    }
    catch (const std::exception& error)
    {
        PrintMessage("Bluetooth error while taking a found device: %s\n", error.what());
    }
}

// Hands out a copy so that the lock lasts only for the copying. Until a sensor has been found the
// handle is uninitialized.
SimpleBLE::Peripheral CKX7Device::CurrentPeripheral()
{
    std::lock_guard<std::mutex> lock(peripheralMutex_);
    return peripheral_;
}

// Only asks for the reset. SetState clears the retry time, so the next Step carries it out.
void CKX7Device::OnDisconnected()
{
    PrintMessage("KX7 was disconnected\n");
    SetState(KX7_RESET_REQUEST);
}

// Called from Step and from the frame handler. A missing connection or an exception becomes false,
// so callers needn't catch anything; the Sync and Info states use that result to repeat the
// request.
bool CKX7Device::SendFrame(const KX7Frame& frame)
{
    PrintMessage("[%.2f] Sending [%s]... %s", SarvoClock_Seconds(), FrameTypeName(frame.bytes[1]),
                 FrameHex(frame.bytes, kFrameSize).c_str());
    const auto start = std::chrono::steady_clock::now();
    bool written = false;
    // Holds the message until the result has been logged, because the line begun above is still
    // open while the write runs.
    std::string error;
    try
    {
        SimpleBLE::Peripheral peripheral = CurrentPeripheral();
        if (peripheral.initialized() && peripheral.is_connected())
        {
            written =
                peripheral.write_request(kKX7Service, kKX7WriteCharacteristic,
                                         SimpleBLE::ByteArray(reinterpret_cast<const char*>(frame.bytes), kFrameSize));
        }
    }
    catch (const std::exception& exception)
    {
        error = exception.what();
    }
    double milliseconds = Milliseconds(start);
    if (milliseconds <= 0.0)
    {
        milliseconds = 0.001;  // at least one counter tick
    }
    PrintMessage("%s (%.1fms)\n", written ? " Success" : " Failed", milliseconds);
    if (!error.empty())
    {
        PrintMessage("Bluetooth error while sending: %s\n", error.c_str());
    }
    return written;
}

void CKX7Device::OnFrameReceived(const SimpleBLE::ByteArray& data)
{
    const std::string bytes = ByteText(data);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // Needed for the log line, which comes before the frame check so that dropped notifications
    // show up as well. The size test keeps payloads of 0 or 1 byte from being read past their end.
    const uint8_t type = bytes.size() > 1 ? b[1] : 0;

    // The hex part of the line holds at most 255 characters.
    std::string hex = FrameHex(b, bytes.size());
    if (hex.size() > 255)
    {
        hex.resize(255);
    }
    PrintMessage("[%.2f] Received data [%s]: %s\n", SarvoClock_Seconds(), FrameTypeName(type), hex.c_str());

    // A notification that is not one whole, intact frame would be read past its end or carry
    // corrupted values: drop it.
    const FrameError check = CheckFrame(b, bytes.size());
    if (check != FrameError::None)
    {
        PrintMessage("Frame dropped: %s\n", FrameErrorText(check));
        return;
    }

    try
    {
        switch (type)
        {
        case kFrameSync:
            // The 13 serial number characters in bytes 4 to 16 come without a guaranteed
            // terminator; the field has 14 places, the last one for the zero.
            std::memcpy(serialNumber_, b + 4, 13);
            serialNumber_[13] = '\0';
            SetState(KX7_INFO);
            break;
        case kFrameInfo:
        {
            // Zero means no Info frame has given a model since the last reset. Later Info frames
            // refresh the values below and stop there, without sending settings or changing the
            // state.
            const int32_t previousModel = model_;
            model_ = ReadU16(b + 4);
            mcuFirmware_ = ReadU16(b + 6);
            bleFirmware_ = ReadU16(b + 8);
            battery_ = b[12];
            storedShots_ = ReadU16(b + 13);
            voiceDataVersion_ = ReadU16(b + 15);
            if (previousModel != 0)
            {
                break;
            }
            PrintMessage("KX7:\n");
            PrintMessage(" S/N: %s\n", serialNumber_);
            PrintMessage(" Model: %d\n", model_);
            // Versions arrive as hundredths: 205 gives 205 / 100 = 2 and 205 % 100 = 5, printed as
            // 2.05.
            PrintMessage(" MCU Firmware: %d.%02d\n", mcuFirmware_ / 100, mcuFirmware_ % 100);
            PrintMessage(" BLE Firmware: %d.%02d\n", bleFirmware_ / 100, bleFirmware_ % 100);
            PrintMessage(" Voice data: %d.%02d\n", voiceDataVersion_ / 100, voiceDataVersion_ % 100);
            PrintMessage(" Battery: %d\n", battery_);
            PrintMessage(" Num shots stored: %d\n", storedShots_);
            KX7Settings2 settings;
            // 0x30 combines the bits 0x10 and 0x20, which make BuildSettings12Frame write value5
            // and value6 and skip its other fields.
            settings.flags = 0x30;
            settings.value5 = 2;
            settings.value6 = 1;
            SendFrame(BuildSettings12Frame(settings));
            SetState(KX7_UP_AND_RUNNING);
            break;
        }
        case kFrameShotData:
            HandleShotData(b);
            break;
        case kFrameSettings21:
            SendFrame(BuildAckFrame(kFrameSettings21));
            ReadSettingsFrame(b).Print();
            break;
        case kFrameSettings22:
        {
            SendFrame(BuildAckFrame(kFrameSettings22));
            PrintMessage("{\n");
            // The flag byte tells which fields count: 0x01 the language, 0x02 the volume.
            if (b[2] & 0x01)
            {
                PrintMessage(" Language: %s\n", b[3] == 0 ? "Eng" : b[3] == 1 ? "Kor" : "Jap");
            }
            if (b[2] & 0x02)
            {
                PrintMessage(" Volume: %d\n", b[4]);
            }
            PrintMessage("}\n");
            break;
        }
        // Other types have been logged above and get no answer.
        default:
            break;
        }
    }
    catch (const std::exception& error)
    {
        PrintMessage("Bluetooth error while handling a frame: %s\n", error.what());
    }
}

// Takes the numbered parts of a shot strictly in order and acknowledges those it accepts. For a
// new shot, the parts 1, 2, 2, 3 lead to this: the repeated 2 differs from lastPart + 1 = 3 and is
// dropped, then 3 is taken. The frame must have passed CheckFrame, as bytes up to 17 are read
// without a further test.
void CKX7Device::HandleShotData(const uint8_t* b)
{
    const int32_t shotId = ReadU16(b + 2);
    const int32_t part = b[4];
    PrintMessage("Shotdata: [%d-%d]\n", shotId, part);

    std::unique_lock<std::mutex> assemblyLock(assemblyMutex_);
    if (shotId != assembling_.shotId)
    {
        // A new shot drops an unfinished or untaken earlier one.
        assembling_.shotId = shotId;
        assembling_.lastPart = 0;
        shotReady_ = false;
    }
    if (part != assembling_.lastPart + 1)
    {
        return;  // out of order or repeated: not stored, not acknowledged
    }
    assembling_.lastPart = part;

    switch (part)
    {
    case 1:
        // The date and time in bytes 5 to 10 and the unit in byte 17 are logged but not kept in
        // the shot.
        assembling_.mode = b[11];
        assembling_.club = b[12];
        assembling_.loft = ReadF32(b + 13);
        PrintMessage("%d-%02d-%02d %d:%d:%d, Mode: %d, Club: %d, Loft: %.1fdeg, Unit: %d\n", b[5], b[6], b[7], b[8],
                     b[9], b[10], assembling_.mode, assembling_.club, assembling_.loft, b[17]);
        break;
    case 2:
        assembling_.pressure = ReadF32(b + 5);
        assembling_.temperature = ReadF32(b + 9);
        assembling_.ballSpeed = ReadF32(b + 13);
        PrintMessage("Pressure: %.1f, Temp: %.1f, Ballspeed: %.1fm/s\n", assembling_.pressure, assembling_.temperature,
                     assembling_.ballSpeed);
        break;
    case 3:
        // Carry in this part and Total in the next are likewise only logged.
        assembling_.clubSpeed = ReadF32(b + 5);
        assembling_.launchAngle = ReadF32(b + 9);
        PrintMessage("Club speed: %.1f m/s, LaunchAngle: %.1f deg, Carry: %.1f m\n", assembling_.clubSpeed,
                     assembling_.launchAngle, ReadF32(b + 13));
        break;
    case 4:
        assembling_.apex = ReadF32(b + 9);
        assembling_.spin = ReadF32(b + 13);
        PrintMessage("Total: %.1f m, Apex: %.1f m, Spin: %.1f rpm\n", ReadF32(b + 5), assembling_.apex,
                     assembling_.spin);
        break;
    case 5:
        assembling_.launchDirection = ReadF32(b + 5);
        assembling_.tilt = ReadF32(b + 9);
        {
            // Copy and flag change under one lock, so Step can't take a half-copied shot.
            // Publishing a copy lets the next shot assemble while this one waits. assemblyMutex_
            // is already held here; Step takes shotMutex_ alone, so the two can't block each other
            // in a cycle.
            std::lock_guard<std::mutex> lock(shotMutex_);
            published_ = assembling_;
            shotReady_ = true;
        }
        PrintMessage("Launchdir: %.1f deg, Tilt: %.1f deg, CalibC: %d, CalibD: %d, EQ: %d\n",
                     assembling_.launchDirection, assembling_.tilt, ReadI16(b + 13), ReadI16(b + 15), b[17]);
        break;
    default:
        break;  // a later part in order is acknowledged without being read
    }
    // Released before the write, so that a Reset on another thread needn't wait for Bluetooth. The
    // acknowledgement uses local copies of the id and part.
    assemblyLock.unlock();
    SendFrame(BuildShotAckFrame(static_cast<uint16_t>(shotId), static_cast<uint8_t>(part)));
}
