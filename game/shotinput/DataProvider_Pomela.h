#pragma once
// The provider of the launch monitor served by its maker's companion program (HARDWARE_POMELA and
// HARDWARE_VASK, the monitor's two platforms), through the connector velmarlink.
//
// The provider finds the companion program by its process (one running the companion's executable file,
// or the one this provider started), starts it when it is missing, watches it and starts it again when it
// has ended, arms the monitor for the current club and polls the ball's tee position. The connector calls
// the shot and club-data callbacks on its poll thread; they only assemble records under the provider's
// lock, and Update hands them to the shot queue (a full shot, then a club-data-only record), writes the
// shot CSV rows and shows the debug texts on the main thread. The provider ends no process but the
// companion's.
//
// Console variables (no range): pomela_update (bool) reloads the PM tweak table; pomela_debug (bool)
// shows debug texts; pomela_poll_timeout (float, 0.05 s) is the tee-position poll interval;
// pomela_quorsen_shutdown (bool) ends the companion process on the next frame.

#include "engine/core/ConsoleVar.h"
#include "game/shotinput/DataProvider.h"

#include <sys/types.h>

class CDataProvider_Pomela : public IDataProviderInterface
{
public:
    // secondPlatform: the monitor's second platform (HARDWARE_VASK) until the connector says otherwise.
    explicit CDataProvider_Pomela(bool secondPlatform = false);
    // Stops the connector if DeInit was not called.
    ~CDataProvider_Pomela() override;

    // Finds or starts the companion program, starts the connector and arms the monitor. False when the
    // companion program does not exist or cannot be found after the start.
    bool Init() override;
    // Disarms, ends the companion process and stops the connector.
    void DeInit() override;
    void Update(float dt) override;
    // A shot and its club data through the same callbacks as the connector's.
    void TestShot(float power) override;
    bool SetParam(const Zek::CStr& name, const Zek::CStr& value) override;
    bool SetFloatParam(const Zek::CStr& name, const float* value) override
    {
        (void)name;
        (void)value;
        return true;
    }
    void GetStatusText(Zek::CStr& text, int& a, int& b, int& c) override;
    // The ball's tee position as the game uses it.
    Zek::Vector3 GetTeePosition() override;

    void LoadTweakTable();

    bool IsSecondPlatform() const override;
    int GetArmState() const;
    int GetClubIndex() const;
    pid_t GetCompanionProcess() const;

    // The companion program's executable ("Quorsen.exe" in the current directory).
    static Zek::CStrL sCompanionPath;
    // Pauses of the start-up and shutdown, in milliseconds: after starting the companion (3000), after
    // the first arm (1000), and after the disarm before the process is ended (1000).
    static int sStartPauseMs;
    static int sArmPauseMs;
    static int sDisarmPauseMs;

private:
    void FindCompanion();
    void StartCompanion();
    void HandOver();

    Zek::CStr mUserName;
    float mTeePollTimer = 0.0f;
    float mWatchTimer = 0.0f;
    float mTeePosition[3] = {};
    float mLastSpeedFactor = 1.0f;
    Zek::CStrL mCsvRow;  // the shot CSV row waiting for its club data
};

// The arm text the monitor receives with every arm.
Zek::CStrL Pomela_ArmText(int club, bool foamBall);

extern CConsoleVar pomela_update;
extern CConsoleVar pomela_debug;
extern CConsoleVar pomela_poll_timeout;
extern CConsoleVar pomela_quorsen_shutdown;
