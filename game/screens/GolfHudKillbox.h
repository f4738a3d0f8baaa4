#pragma once
// The killbox: the small area of the mat where the ball must lie before the Pomela and Vask platforms
// measure a shot, and the status look of the shot source ("HitButton" and "StatusMobileText"). The areas
// come from "killbox_v2.xml" in the user folder (the write root), written with defaults when it is missing.
// The HUD panel itself is CGolfHudScreen::UpdateKillbox. Main thread only.

#include "engine/core/Color.h"
#include "engine/core/Vector.h"

// The target areas, in the launch monitor's ball-position units: x and y of the centre, z the size.
extern Zek::Vector3 gKillboxVask;    // (0, 13, 12) until the file is read
extern Zek::Vector3 gKillboxPomela;  // (0, 0, 12)

// The file's name in the write root.
extern const char* const kKillboxFileName;

// Reads the killbox file into the two areas (a missing attribute gives (0, 0, 12)). When the file is
// missing it is written with both areas (0, 0, 12) and the areas in memory stay as they are; a file that
// does not parse is first kept aside as "killbox_v2.xml.bad" so nothing the user wrote is lost. Either way
// the file counts as read for the rest of the run.
void Killbox_Load();
bool Killbox_IsLoaded();
// The start state of a run: file not read, areas and the remembered status at their start values.
void Killbox_Reset();

// The status the status frames show last (6 at start, so a first "searching" changes nothing). Returns
// true when status differs from it and remembers status.
bool Killbox_TakeStatus(int status);

// Where the ball marker sits inside "Killbox" (relative position-key units) for the reported ball
// position (x, y) and a target area; the Vask platform (shot-data layout 4) has its y axis flipped. A size
// of 1 or less counts as 1. distance is the marker's distance from the centre.
struct KillboxMarker
{
    float x;
    float y;
    float distance;
};
KillboxMarker Killbox_PlaceMarker(float x, float y, const Zek::Vector3& area, bool vask);
// The marker is "inside" below this distance and hidden beyond kKillboxMarkerHidden.
constexpr float kKillboxInside = 0.24f;
constexpr float kKillboxMarkerHidden = 0.52f;
// Seconds the ball must stay inside before the panel may hide itself ("ShowKillbox" 2).
constexpr float kKillboxHideSeconds = 5.0f;

// The look of one status code of the shot source (0 no connection, 3 not ready, 4 no ball, 5 ready,
// 6 searching, 7 and 8 others; 9 the course game's start).
struct KillboxStatusLook
{
    bool colourButton;  // false: "HitButton" keeps its colour
    Zek::Color button;  // base and hot colour of "HitButton"
    const char* text;   // of "StatusMobileText"
    Zek::Color textColour;
};
KillboxStatusLook Killbox_GetStatusLook(int status);

// The colour of the hit button's captions on a status colour of the button: dark on the light colours
// (white, green, orange, cyan), white on the dark ones (red, blue, grey).
Zek::Color Killbox_CaptionColour(const Zek::Color& button);

// The shot source's status line as the game shows it, in the status bar and on the settings page alike:
// the keyboard test mode has no device to report on, so whatever its provider says the line names the
// mode ("$$c_KeyboardTestMode"); any other source's own status text is shown as it is.
const char* Killbox_StatusLineText(bool keyboardTestMode, const char* providerText);
