#pragma once
// "Splash", the first screen of a start with "legacy", and "Longdrive", the special long drive.
//
// A splash document with a "Start" frame is also the launch-monitor chooser: the player ticks the box of the
// hardware in use and presses Start, which stores "Hardware" in "settings.xml" (the provider is made at the
// next start) and goes on to the main menu. A document without "Start" is a plain splash that moves on to
// the main menu by itself once more than two seconds have passed.
//
// "Longdrive" passes straight through: its first update sets up a long drive on the drivers' range's
// practice hole (19) as a range game and switches to "Loading".
//
// Main thread only.

#include "game/screens/StateBase.h"

class CState_Splash : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override;
    void Update(float dt) override;
    void ProcessGui() override;

    // Seconds a splash without "Start" is shown.
    static constexpr float kPlainSplashSeconds = 2.0f;

private:
    float mTimer = 0.0f;
    bool mHasStart = false;
};

class CState_SpecialLongdrive : public CState_Base
{
public:
    using CState_Base::CState_Base;

    bool Init() override { return InitCommon(); }
    void Update(float dt) override;

    // The setup text of the long drive (one player "Vevede" on the yellow tee, hole 19 of the drivers'
    // range).
    static Zek::CStr BuildSetupXml();
};

// The drivers' range the long drive is played on.
extern const char* const kLongDriveCoursePath;
