#pragma once
// The plug-in's one device object: chooses the Bluetooth adapter, scans for a KX7 sensor, connects,
// subscribes to its notifications, sends it the local time, reads its information and then assembles
// the shots it reports. Step runs on the game's main thread; the access layer calls the found, lost
// and frame handlers on the platform's threads.

#include "hv/interface/if_sarvo/KX7Frame.h"
#include "hv/interface/if_sarvo/KX7Shot.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Adapter.h"
#include "hv/interface/if_sarvo/simpleble_halvek/include/simpleble/Peripheral.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

enum KX7State : int32_t
{
    KX7_INIT = 0,
    KX7_SCANNING = 1,
    KX7_HARDWARE_FOUND = 2,
    KX7_CONNECTED = 3,
    KX7_SYNCING = 4,
    KX7_WAIT_SYNC_ACK = 5,
    KX7_INFO = 6,
    KX7_WAIT_INFO_ACK = 7,
    KX7_UP_AND_RUNNING = 8,
    KX7_RESET_REQUEST = 9,
};

// "Init", "Scanning", ... as the log writes them.
const char* KX7StateName(KX7State state);

extern const char* const kKX7Service;
extern const char* const kKX7WriteCharacteristic;
extern const char* const kKX7NotifyCharacteristic;

// Seconds between two tries of a state's action, and how long the device waits for the sensor.
constexpr double kStepRetrySeconds = 2.0;
constexpr double kStateTimeoutSeconds = 45.0;

class CKX7Device
{
public:
    CKX7Device();
    ~CKX7Device();

    CKX7Device(const CKX7Device&) = delete;
    CKX7Device& operator=(const CKX7Device&) = delete;

    // Advances the state machine; true when a finished shot was handed over into shot.
    bool Step(KX7ShotData& shot);
    void SetState(KX7State state);
    // SetState only while the state is still from; false when another thread moved it on meanwhile.
    bool AdvanceState(KX7State from, KX7State to);
    // Back to Init; the peripheral and adapter handles stay.
    void Reset();

    // Logs and writes one frame; true when the sensor acknowledged the write.
    bool SendFrame(const KX7Frame& frame);
    // Handles one notification of the sensor.
    void OnFrameReceived(const SimpleBLE::ByteArray& data);

    KX7State State() const { return state_; }
    bool HasAdapter() const { return adapter_.initialized(); }
    const char* SerialNumber() const { return serialNumber_; }
    int32_t Model() const { return model_; }

private:
    // The access layer's callbacks go through the gate, which the destructor closes after waiting
    // for the callbacks still running, so that no platform thread runs on a destroyed device. The
    // gate's mutex is never held while a callback runs: the callbacks take the layer's own locks.
    struct CallbackGate
    {
        std::mutex mutex;
        std::condition_variable idle;
        CKX7Device* device = nullptr;
        int running = 0;
    };

    template <typename Callback>
    static void ThroughGate(const std::shared_ptr<CallbackGate>& gate, Callback&& callback);

    bool OpenAdapter();
    void StepState(double now, double timeInState);
    void OnPeripheralFound(SimpleBLE::Peripheral peripheral);
    void OnDisconnected();
    void HandleShotData(const uint8_t* frame);
    SimpleBLE::Peripheral CurrentPeripheral();

    SimpleBLE::Peripheral peripheral_;
    // The scan thread replaces the peripheral handle while other threads may copy it.
    std::mutex peripheralMutex_;
    std::atomic<KX7State> state_{KX7_INIT};
    char serialNumber_[14] = "Unknown";
    int32_t model_ = 0;
    int32_t mcuFirmware_ = 0;
    int32_t bleFirmware_ = 0;
    int32_t battery_ = 0;
    int32_t storedShots_ = 0;
    int32_t voiceDataVersion_ = 0;
    std::mutex deviceMutex_;
    std::atomic<double> nextStepTime_{0.0};
    std::atomic<double> stateEntryTime_{0.0};
    SimpleBLE::Adapter adapter_;

    // Shot assembly: the shot being assembled belongs to the notification thread; the published shot
    // and its ready flag are handed to the main thread under the shot mutex.
    KX7ShotData assembling_;
    KX7ShotData published_;
    std::atomic_bool shotReady_{false};
    std::mutex shotMutex_;
    // Guards the shot being assembled against Reset on the main thread.
    std::mutex assemblyMutex_;

    std::shared_ptr<CallbackGate> gate_;
};
