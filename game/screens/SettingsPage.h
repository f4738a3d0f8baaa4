#pragma once
// The settings page: the frames that show the user's settings and change them (launch monitor, foam ball,
// distance units, camera, what the round shows, rules defaults, window, kill box, default hand, ball type,
// club set and shot shape, altitude, closest-to-the-pin defaults, screen offsets, the ball-flight program's
// commands). It is no state of its own: these functions work on any GUI document that holds its frames. The
// settings state uses them on "settings.gui"; the golf logic on its own copy of that document during a round
// (installed as golf's settings-page seam, see SettingsPage_InstallForGolf).
//
// A click changes the setting at once; "settings.xml" is written by whoever closes the page (and at exit).
// The launch monitor and the foam ball are set only by the settings state and take effect at the next start.
// Main thread only.

namespace Zek
{
class CGui;
class CGuiFrame;
}  // namespace Zek

// Texts of "ShowShotData" 0..3.
extern const char* const ShotDataDisplayNames[4];
// The web page where the player reports a bug ("ReportBug").
extern const char* const kBugReportUrl;

// Fills every frame of the page from the settings.
void SettingsPage_Init(Zek::CGui* gui);
// The launch monitor's companion program, in the program's folder; the start and the page look for it alike.
extern const char* const kCompanionProgramFile;
// What the game's start found of the companion program ("Quorsen.exe"), for the page's first set-up; each set-up
// asks again off the frame for the next.
void SettingsPage_KnowCompanionProgram(bool found);
// The companion program's last answer: whether it was found.
bool SettingsPage_CompanionProgramFound();
// The launch monitor the start chose in the settings but could not use, its companion program missing, and fell
// back from (HARDWARE_POMELA or HARDWARE_VASK); 0 when the start used the one chosen. The notes on the greyed
// choices say so.
void SettingsPage_KnowHardwareFallback(int from);
// The note beside the greyed companion choices: the fallback's when the start made one, else why they are greyed.
const char* SettingsPage_CompanionNote();
// Applies one click on a frame of the page's document (click events only).
void SettingsPage_HandleEvents(Zek::CGuiFrame* frame);
// Copies the edit boxes of the frame's document into the settings.
void SettingsPage_ReadEditBoxes(Zek::CGuiFrame* anyFrame);
// Wraps "DistTable" into 0..4 (-1 becomes 4, 5 becomes 0, anything further out its nearest end) and writes
// the 7-iron's distance of that table into the text "DistTable" of the frame's document.
void SettingsPage_ShowDistanceTable(Zek::CGuiFrame* anyFrame);

// Makes these functions (and the settings' save) the golf logic's settings page.
void SettingsPage_InstallForGolf();
