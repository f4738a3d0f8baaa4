#pragma once
// The provider of test mode (HARDWARE_PC) and of the serial trigger sensor (HARDWARE_ZT2).
//
// It makes test shots on request (the golf logic's hit meter and button, the course game's automatic
// shots), from console variables, and from each trigger of the serial sensor. Its shots are full records
// with invented club data so that every HUD panel has something to show. Main thread only.
//
// Console variables (no range): shot_ballspeed_mph, shot_launchangle, shot_azimuth, shot_backspin_neg,
// shot_sidespin, shot_toggle_club, shot_putt_mode, shot_simulate, shot_simulate_speed_mph,
// shot_simulate_launchangle, shot_simulate_backspin_neg, shot_simulate_sidespin, shot_simulate_azimuth,
// shot_calc_sidespin, shot_azimuth_for_calc, shot_face_angle, sensor_status, sensor_levels.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/DataProvider.h"

class CDataProvider_PC : public IDataProviderInterface
{
public:
    // Opens the provider log "PC" and the serial sensor on the setting "SerialPort"; a sensor that cannot
    // be opened leaves test shots working. Always true.
    bool Init() override;
    void Update(float dt) override;
    // A shot of strength percent of shot_ballspeed_mph.
    void TestShot(float strength) override;
    void SetLaunchAngle(float degrees) override { mLaunchAngle = degrees; }
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override;
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;
    void AutoTestShot(float distance, bool flag) override;

    // The side spin (rpm) of a side-spin share, the value of the parameter "sidespin": -1 .. 1 gives
    // -3000 .. 3000 rpm; a share outside that range is taken at its nearer end (one that is no number as 0) and
    // logged.
    static float SideSpinOfShare(float share);
    static constexpr float kSideSpinPerShare = 3000.0f;

    float GetLaunchAngle() const { return mLaunchAngle; }
    bool IsPutting() const { return mPutting; }
    int GetShotCounter() const { return mShotCounter; }
    // The club index 0..24 that the game last chose.
    int GetClub() const { return mClub; }

private:
    void OnSensorTrigger();

    bool mInitialized = false;
    float mLaunchAngle = 0.0f;
    int mShotCounter = 0;
    bool mPutting = false;
    int mClub = 0;
};

// shot_simulate under any other shot source: the simulated shot (the five shot_simulate_ variables, no club
// data) goes into that provider's queue all the same, so the console's test shot plays whichever launch monitor
// is chosen, and the variable is cleared. Called every frame after the provider's Update; the test-mode
// provider has taken its own shot and cleared the variable by then.
void SimulatedShot_Update(IDataProviderInterface& provider);

extern CConsoleVar shot_ballspeed_mph;
extern CConsoleVar shot_launchangle;
extern CConsoleVar shot_azimuth;
extern CConsoleVar shot_backspin_neg;
extern CConsoleVar shot_sidespin;
extern CConsoleVar shot_toggle_club;
extern CConsoleVar shot_putt_mode;
extern CConsoleVar shot_simulate;
extern CConsoleVar shot_simulate_speed_mph;
extern CConsoleVar shot_simulate_launchangle;
extern CConsoleVar shot_simulate_backspin_neg;
extern CConsoleVar shot_simulate_sidespin;
extern CConsoleVar shot_simulate_azimuth;
extern CConsoleVar shot_calc_sidespin;
extern CConsoleVar shot_azimuth_for_calc;
extern CConsoleVar shot_face_angle;
extern CConsoleVar sensor_status;
extern CConsoleVar sensor_levels;
