#pragma once
// The user's settings that the course and the game modes read. They live with the shell ("settings.xml"),
// which sits above the golf play, so the golf play asks through this interface; the shell installs the
// real one at start-up. Until then the defaults of a first start answer. Read each time they are used:
// the settings page may change them during a round. Main thread only.

class IGolfSettings
{
public:
    virtual ~IGolfSettings() = default;
    // "Hardware": the shot-data provider's hardware type.
    virtual int Hardware() const { return 2; }
    // "Green_speed": 0 slow .. 3 fast.
    virtual int GreenSpeed() const { return 1; }
    // "Altitude": 0 sea level .. 4 (2000 ft).
    virtual int Altitude() const { return 1; }
    // "ShowGrid": the green grid may show.
    virtual bool ShowGrid() const { return true; }
    // "DistUnit" 1: metres instead of yards.
    virtual bool Metric() const { return false; }
    // "DistUnitJapanese": with yards, distances of a ball on the green read in metres.
    virtual bool MetresOnGreen() const { return false; }
    // What the ball and the shot camera read.
    virtual bool ShowShotTrace() { return true; }      // "ShowShotTrace": the path tube is shown
    virtual bool RoughReduction() { return true; }     // "RoughReduction": a shot from the rough loses speed
    virtual bool ViewFromBall() { return false; }      // "ViewFromBall"
    virtual float OffsetScreen() { return 0.0f; }      // "OffsetScreen"
    virtual float OffsetScreenLeft() { return 0.0f; }  // "OffsetScreen_L"
};

// Never null: the defaults until GolfSettings_Set installs the shell's.
extern IGolfSettings* gGolfSettings;
// Installs the settings; null reinstalls the defaults.
void GolfSettings_Set(IGolfSettings* settings);
