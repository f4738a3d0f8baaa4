#pragma once
// The user's choices: plain process-wide values that the shell, the shot input, the golf play and the game
// screens read and change directly, stored in "settings.xml" in the user folder (the write root). The file
// is one root element named "root" that carries every setting as an attribute. Main thread only.

#include "engine/core/ConsoleVar.h"
#include "engine/core/Str.h"

// The start values are those of a first start (no settings file); a file that lacks an attribute gives
// that attribute's default (see Settings.cpp).
struct GameSettings
{
    int DistUnit = 0;  // 1 metric
    bool DistUnitJapanese = false;
    int Hardware = 7;  // the shot-data provider's HardwareType, 0..7
    bool Foamball = false;
    float OffsetScreen = 0.0f;    // horizontal screen offset of the shot camera, right-handed play
    float OffsetScreen_L = 0.0f;  // the same, left-handed play
    bool CamModeFollow = true;
    bool CamModeHybrid = false;
    bool ShowGrid = true;
    bool ShowMinimap = true;
    bool ViewFromBall = false;
    bool ShowFlagmarker = true;
    bool ShowShotTrace = true;
    int ShowShotData = 1;
    bool ShowSideShotdata = true;
    bool AllowMulligan = true;
    bool DriverFromTee = true;
    int Gimmie_option = 1;  // 0..7, index into the gimme distances
    int Green_speed = 1;
    int ShowKillbox = 0;
    int DistTable = 3;  // 0..4, index into the 7-iron's typical distances
    int Altitude = 1;
    bool DefaultHandRight = true;
    bool RoughReduction = true;
    int DefaultBallType = 2;   // index into gBallTypeNames
    int DefaultClubSet = 2;    // index into gClubSetNames
    int DefaultShotShape = 2;  // index into gShotShapeNames
    Zek::CStr IPHost;
    int CTPNumShots = 3;
    bool EnableCTPMarkers = false;
    Zek::CStr CTPname0;  // every load sets "Red Player"
    Zek::CStr CTPdist0;
    Zek::CStr CTPname1;  // every load sets "Blue Player"
    Zek::CStr CTPdist1;
    bool Fullscreen = true;
    int Window[4] = {0, 0, 0, 0};  // windowed rectangle: x, y, width, height
    bool Minimize = true;          // the full-screen window minimizes itself when it loses the focus
    Zek::CStr landcode;
    bool HalvekExclusive = false;
    // Where the launch monitor's camera program leaves the swing pictures of the last shot ("1C0001.bmp" ..
    // "1C0020.bmp"); ends with a separator.
    Zek::CStr SwingImageFolder = "c:/Images/Golf/";
    // The largest course file (course XML, landscape settings, objects list) the game reads, in MB
    // (1..2047): courses arrive by download, and a larger one is left out of the catalogue unread. Set with
    // Settings_SetCourseXmlMaxMB, which makes it the cap of the course files' kind, the one every reader of
    // a course's files reads under.
    int CourseXmlMaxMB = 64;
};

extern GameSettings gSettings;
// Code of the localization file; not stored: every load sets "eng".
extern Zek::CStr gLanguageCode;
// The write root as text, for the game log; empty until stored.
extern Zek::CStrL gWriteRootText;
// Console variables of the settings: "shotdata_type_vask" (bool, 1; read by nothing) and "hw_kormlund" (bool,
// 1; the settings page offers the smartphone hardware).
extern CConsoleVar shotdata_type_vask;
extern CConsoleVar hw_kormlund;

// Reads folder + "settings.xml" (the folder ends with a separator). Without a readable file every setting
// keeps its value; out-of-range values fall back to their defaults with a warning, except the two table
// indexes "Gimmie_option" (0..7) and "DistTable" (0..4), which are pulled to the nearest end of their table.
// A file that is there but cannot be read or parsed, is larger than the cap of its kind, FILE_KIND_SETTINGS
// (never read), or is no regular file, is renamed "settings.xml.bad" (".bad2", ... when taken) with a warning, so the next save
// does not replace it. An unfinished "settings.xml.tmp" that an interrupted save of an older version left is
// removed (the saver removes what its own interrupted saves leave). The attribute "CommonDataFolder" sets the common application-data folder (empty: the
// platform's default). Warnings given before the log is open wait for Settings_LogDeferredWarnings.
void Settings_Load(const char* folder);
// Moves a file of the user's that cannot be used out of the way ("<name>.bad", "<name>.bad2", ...), so the
// next save does not destroy what the user may still want from it. The new name; empty when it could not be
// moved.
Zek::CStrL Settings_SetAsideFile(const Zek::CStrL& path);
// Sets "CourseXmlMaxMB" and with it the cap of the course files' kind (FILE_KIND_COURSE_XML), where a course
// is listed and where it is played alike.
void Settings_SetCourseXmlMaxMB(int megabytes);
// Writes the warnings that Settings_Load gave before the log was open.
void Settings_LogDeferredWarnings();
// Writes the settings to the write root's "settings.xml", replacing the file only once the new one is
// complete, on the file writer's thread when it runs (FileWriter.h: the close waits for it). False (and a log
// line) when it could not be written; a save on the writer's thread tells its failure in the log alone.
bool Settings_Save();

namespace Zek
{
class CXmlNode;
}
// Settings kept by a layer above the screens (the online side): read from the root at the end of
// Settings_Load and written into it by Settings_Save. The shell installs them before the load.
using SettingsReadHook = void (*)(const Zek::CXmlNode* root);
using SettingsWriteHook = void (*)(Zek::CXmlNode* root);
void Settings_SetLayerHooks(SettingsReadHook read, SettingsWriteHook write);
// A warning about a setting: logged, or kept for Settings_LogDeferredWarnings while the log is not open.
void Settings_Warn(const char* format, ...) __attribute__((format(printf, 1, 2)));
