#pragma once
// The provider of the camera launch monitor on the local network (HARDWARE_FV), through the client
// library Trelink.
//
// The library calls the provider back on its own threads: a shot, optionally its spin (high-speed mode)
// and then its club data, the ball on the tee, and the sensor's link state. The callbacks only assemble
// the shot and note states under the provider's lock; Update hands finished shots to the shot queue,
// pushes the states and shows the debug texts, all on the main thread. A shot reaches the queue once,
// when its club data has arrived.
//
// Console variables (no range): fv_debug (bool) shows debug texts; fv_update (bool) reloads the FV
// tweak table on the next frame.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/ClubTable.h"
#include "game/shotinput/DataProvider.h"

#include <string>
#include <vector>

class CDataProvider_FV : public IDataProviderInterface
{
public:
    CDataProvider_FV() = default;
    // Shuts the library down if DeInit was not called.
    ~CDataProvider_FV() override;

    // Registers the callbacks, starts the library with the sensor address setting, opens the provider log "Florvent"
    // and reads the FV tweak table. Always true.
    bool Init() override;
    // Shuts the library down (its threads are joined).
    void DeInit() override;
    void Update(float dt) override;
    // A shot of 50 x p m/s and its club data, through the same callbacks as the sensor's.
    void TestShot(float p) override;
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override
    {
        (void)name;
        (void)value;
        return true;
    }
    // "Connected ..." while the sensor's link is up, "Not connected (...)" otherwise.
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;

    void SetHighSpeedMode(bool on);
    void LoadTweakTable();

    bool IsSensorActive() const;
    int GetClubIndex() const;

private:
    bool mInitialized = false;
    float mBallReadyTimer = 0.0f;
};

extern CConsoleVar fv_debug;
extern CConsoleVar fv_update;
