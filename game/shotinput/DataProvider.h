#pragma once
// The one interface behind which every launch monitor hides.
//
// Exactly one provider exists while the game runs (gDataProvider, created by Game_Init, deleted by
// Game_Shutdown). It turns what its device delivers into CShotData records in its shot queue and
// reports device states as small codes in its status queue. The game reads both queues on the main
// thread; some providers fill them from their own threads, so every queue operation takes the provider's
// queue lock, held only for the list operation itself.

#include "engine/core/Array.h"
#include "engine/core/Str.h"
#include "engine/core/Vector.h"
#include "game/shotinput/ShotData.h"

#include <cstdint>
#include <mutex>

// The setting "Hardware" and the provider class each value selects.
enum HardwareType
{
    HARDWARE_PC = 0,        // CDataProvider_PC, test mode (command-line word "pc")
    HARDWARE_BF = 1,        // CDataProvider_BF, the ball-flight program
    HARDWARE_SARVO = 2,     // CDataProvider_Dynamic, interface plug-ins (a stored 0 selects this)
    HARDWARE_FV = 3,        // CDataProvider_FV, the camera sensor
    HARDWARE_POMELA = 4,    // CDataProvider_Pomela, first platform
    HARDWARE_ZT2 = 5,       // CDataProvider_PC, serial trigger sensor
    HARDWARE_VASK = 6,      // CDataProvider_Pomela, second platform
    HARDWARE_KORMLUND = 7,  // CDataProvider_Kormlund, the smartphone app
};

// Status codes of the status queue and what the killbox shows for them.
enum ProviderStatus
{
    PROVIDER_STATUS_HIDDEN = 0,               // the connection indicator is hidden
    PROVIDER_STATUS_PROGRAM_NOT_RUNNING = 1,  // the measuring program was not running at the start
    PROVIDER_STATUS_PROGRAM_MISSING = 2,      // the measuring program's file does not exist
    PROVIDER_STATUS_NOT_READY = 3,            // "Device not ready"
    PROVIDER_STATUS_NO_BALL = 4,              // "No ball present"
    PROVIDER_STATUS_READY = 5,                // "Ready to hit"
    PROVIDER_STATUS_SEARCHING = 6,            // "Searching for ball"
    PROVIDER_STATUS_SHOT_DETECTED = 7,        // the measuring program saw a shot
    PROVIDER_STATUS_NO_CONNECTION = 8,        // answered by the game with SetParam("reset", "")
};

// The killbox words of a status code; "No connection to hardware" for 1, 2, 7, 8 and unknown codes, an
// empty text for 0.
const char* ProviderStatus_KillboxText(int code);

class IDataProviderInterface
{
public:
    IDataProviderInterface() = default;
    IDataProviderInterface(const IDataProviderInterface&) = delete;
    IDataProviderInterface& operator=(const IDataProviderInterface&) = delete;
    // Deletes the records still queued.
    virtual ~IDataProviderInterface();

    // Called once after construction; false when the provider cannot work.
    virtual bool Init() = 0;
    // Called before the provider is deleted; must stop every thread of the provider.
    virtual void DeInit() {}
    // Every frame on the main thread, before the game states update.
    virtual void Update(float dt) = 0;
    // A test shot; the scale of the strength is the provider's own.
    virtual void TestShot(float strength) { (void)strength; }
    virtual void SetLaunchAngle(float degrees) { (void)degrees; }
    // A named text parameter; unknown names are ignored (or logged).
    virtual bool SetParam(const Zek::CStr& name, const Zek::CStr& value) = 0;
    // A named float parameter; false when the provider takes no float parameters.
    virtual bool SetFloatParam(const Zek::CStr& name, const float* value)
    {
        (void)name;
        (void)value;
        return false;
    }
    // Writes the provider's one-line status; the ints belong to the caller and are usually left alone.
    virtual void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) = 0;
    // Unused slot kept in its place.
    virtual void ReservedSlot8() {}
    // A camera picture for the HUD (indexes 0 and 1); null when the provider has none.
    virtual const uint8_t* GetFrameImage(int index, int& width, int& height, int& layout)
    {
        (void)index;
        (void)width;
        (void)height;
        (void)layout;
        return nullptr;
    }
    virtual Zek::Vector3 GetVector(int which)
    {
        (void)which;
        return Zek::Vector3(0.0f, 0.0f, 0.0f);
    }
    // Unused slot kept in its place.
    virtual void ReservedSlot11(int, int) {}
    // An automatic shot meant to travel the distance in metres.
    virtual void AutoTestShot(float distance, bool flag)
    {
        (void)distance;
        (void)flag;
    }
    // Where the device saw the ball; the golf logic places the tee there.
    virtual Zek::Vector3 GetTeePosition() { return Zek::Vector3(0.0f, 0.0f, 0.0f); }
    virtual Zek::CStr GetString(const Zek::CStr& key)
    {
        (void)key;
        return Zek::CStr();
    }

    // What only some providers do; the shell calls them on whichever provider is active.
    // Binds the interface plug-in with this product name: its index, or -1 when none matches (and always
    // for providers without plug-ins).
    virtual int SelectInterface(const Zek::CStr& productName)
    {
        (void)productName;
        return -1;
    }
    // True when the launch monitor reported its second platform (HARDWARE_VASK).
    virtual bool IsSecondPlatform() const { return false; }
    // True while the provider cannot reach its device at all, whatever the device would report (the
    // smartphone app with no network up); text then says why, as the status text does. The HUD's status
    // line shows it in place of the device's last report, which would blame a device that never had a chance.
    virtual bool GetFaultText(Zek::CStr& text)
    {
        (void)text;
        return false;
    }
    // A message to the game window; the shell hands over every data-block message
    // (kWindowMessageCopyData). Always 0.
    virtual intptr_t WindowProc(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        (void)window;
        (void)message;
        (void)wParam;
        (void)lParam;
        return 0;
    }

    // Queue operations, safe from any thread. A record whose values no golf shot can have (not finite,
    // or out of range: ShotData_FindImplausibleValue) is refused with a log line and deleted, and the queue
    // stays as it was; the two operations then return false. Either way the queue takes the record.
    // Every shot a record carries (one that is not club data alone) is played by the game or told to the
    // player as not played: a shot the queue drops, refused or replaced by a newer one before the game took
    // it, leaves a note the game takes (TakeShotNote) to tell the player.
    // Deletes every record still queued and appends the new one.
    bool ReplaceShot(CShotData* record);
    // Appends a record behind the queued ones (a club-data-only record behind its shot).
    bool AppendShot(CShotData* record);
    // Removes the record at the front and hands it to the caller; null when the queue is empty.
    CShotData* TakeShot();
    // True while a record waits in the shot queue (the game's top view watches for one).
    bool HasQueuedShot();
    // Why a shot was dropped by the queue before the game took it.
    enum ShotNoteKind
    {
        SHOTNOTE_REPLACED = 0,     // a newer shot replaced it in the queue
        SHOTNOTE_IMPLAUSIBLE = 1,  // its values are none a golf shot can have
    };
    struct ShotNote
    {
        int shotId = 0;
        int kind = SHOTNOTE_REPLACED;
    };
    // Removes the oldest note; false when none is kept. At most kMaxShotNotes are kept while nothing takes
    // them (no game runs): a full list drops its oldest (logged once).
    bool TakeShotNote(ShotNote& note);
    static constexpr int kMaxShotNotes = 64;
    // At most kMaxQueuedStatus codes are kept: a full queue drops its oldest (logged once).
    void PushStatus(int code);
    static constexpr int kMaxQueuedStatus = 64;
    // Removes the oldest code; false when none is queued.
    bool TakeStatus(int& code);

protected:
    std::mutex mQueueLock;
    Zek::TArray<CShotData*> mShotQueue;
    Zek::TArray<int> mStatusQueue;
    bool mStatusDropLogged = false;
    Zek::TArray<ShotNote> mShotNotes;
    bool mShotNoteDropLogged = false;

private:
    // Under the queue lock.
    void AddShotNote(const CShotData& record, int kind);
};

extern IDataProviderInterface* gDataProvider;

// What the base game state does once per frame with the active provider's status queue: takes the
// oldest code into lastStatus and answers code 8 with SetParam("reset", ""). False when no code was
// queued (lastStatus is then unchanged).
bool DataProvider_TakeStatus(IDataProviderInterface& provider, int& lastStatus);
